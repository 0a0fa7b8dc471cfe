#include "pet/sarupicture.h"

#include "platform/ui/appicons.h"

#include <QPainter>

namespace petaro {

SaruPictureBox::SaruPictureBox(const QString &programDir, QWidget *parent)
    : QFrame(parent)
    , m_files(programDir)
    , m_picture(builtIn())
{
    setObjectName(QStringLiteral("pictSaru"));
    setAccessibleName(QStringLiteral("おさるちゃん"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

QPixmap SaruPictureBox::builtIn()
{
    return petaroSaruPicture();
}

void SaruPictureBox::load(int n)
{
    const Picture p = m_files.read(QStringLiteral("saru%1.bmp").arg(n), petaroSaruPicture);
    m_picture = p.pixmap;
    // Shown before anything that follows, a blocking pause included.
    repaint();
    emit loaded(n, p.fromFile);
}

void SaruPictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    const QRect area = contentsRect();
    // The picture covers the whole box, kept in proportion and centred, so
    // no strip of the box's own grey shows beside it; what runs over the
    // box's edges is cut.
    QSize size = m_picture.deviceIndependentSize().toSize();
    size.scale(area.size(), Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint(), size);
    target.moveCenter(area.center());
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, m_picture);
}

} // namespace petaro
