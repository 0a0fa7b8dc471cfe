#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;

namespace petaro {

class EditorBox;
class NoteApp;

// formEdit: the modal editor of one note's text. The box shows the stored
// text without its padding, with LF line breaks; the slot keeps CR LF. Under the box a line tells
// how many bytes of the note's 512 are left.
class EditorWindow : public QDialog
{
    Q_OBJECT

public:
    EditorWindow(NoteApp &app, int slot, QWidget *parent = nullptr);
    ~EditorWindow() override;

    int slot() const { return m_slot; }

    // Bytes the note can still take; negative when the text is too long.
    int bytesLeft() const;

    // Enables the Edit items for the focused control, before the menu drops.
    void EditMenuRefresh();

    // The box's text as the slot would hold it, committed or not.
    QString draftText() const { return boxTextAsStored(); }
    // Whether the box holds typing that differs from the stored text.
    bool hasEdits() const;
    // Puts back typing kept when the last run was ended from outside; it
    // stays uncommitted until the user commits it, and the editor says so.
    void restoreDraft(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void reloadText();
    bool keepBeside(const QString &stored);
    QString boxTextAsStored() const;
    bool storeText();
    void commit();
    void clearBox();
    void deleteSelection();
    void updateRoom();
    void tell(const QString &text);
    void tellPasteCut(int kept);
    void scheduleDraft();
    void keepDraft();

    NoteApp &m_app;
    int m_slot;
    EditorBox *m_text = nullptr;
    QLabel *m_room = nullptr;
    QMenu *m_editMenu = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    QString m_loaded; // the slot's text as the box was filled from it
    QString m_shown; // what the box showed then
    bool m_ownDialogOpen = false; // one of our message boxes is up
    bool m_leftWindow = false; // the user went to another window
    bool m_restored = false; // the box holds a restored draft
    // The typing goes to the draft file a moment after the user stops.
    QTimer *m_draftTimer = nullptr;
    QElapsedTimer m_typingSince; // since the first change not yet kept
    bool m_filling = false; // the box is being filled, not typed into
    bool m_draftKept = false; // the draft file holds this editor's typing
    bool m_draftFailTold = false; // an autosave failed, and the user knows
};

} // namespace petaro
