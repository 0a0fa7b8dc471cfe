#include "pet/sarupicture.h"

#include <QPainter>

namespace petaro {
namespace {
const QString kBuiltIn = QStringLiteral(":/petaro/saru.png");
} // namespace

SaruPictureBox::SaruPictureBox(const QString &programDir, QWidget *parent)
    : QFrame(parent)
    , m_files(programDir)
    , m_picture(builtIn())
{
    setObjectName(QStringLiteral("pictSaru"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

QPixmap SaruPictureBox::builtIn()
{
    return QPixmap::fromImage(readImage(kBuiltIn, "png"));
}

void SaruPictureBox::load(int n)
{
    const Picture p = m_files.read(QStringLiteral("saru%1.bmp").arg(n), kBuiltIn);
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
    QSize size = m_picture.deviceIndependentSize().toSize();
    // Drawn from the top left at its own size; a picture larger than the box
    // is scaled down to fit rather than cut.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(area.topLeft(), size), m_picture);
}

} // namespace petaro
