#pragma once

#include "platform/ui/pictures.h"

#include <QFrame>
#include <QPixmap>

namespace petaro {

// pictSaru: the picture box of the pet window and of the game. It holds the
// built-in monkey from its creation until the first picture file is loaded.
class SaruPictureBox : public QFrame
{
    Q_OBJECT

public:
    SaruPictureBox(const QString &programDir, QWidget *parent);

    // LoadSaruPict: reads saru<n>.bmp beside the program, afresh each time,
    // and shows it at once; a missing or damaged file shows the built-in
    // picture.
    void load(int n);
    // Lets go of the decoded files while the box is not seen; the picture
    // shown stays.
    void releaseFiles() { m_files.release(); }

    const QPixmap &picture() const { return m_picture; }
    static QPixmap builtIn();

signals:
    // After every load: the number asked for and whether the file was read.
    void loaded(int n, bool fromFile);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PicturesBeside m_files;
    QPixmap m_picture;
};

} // namespace petaro
