#pragma once

#include <QString>

#include <optional>

namespace petaro {

// Typing the editor held and the user had not yet committed, kept in the
// local folder (this computer's alone, see localFolder()) while it is typed
// and when the run is ended from outside, until the user commits or closes
// the editor at a later start.
struct Draft
{
    int slot = 0;
    QString text; // as the slot holds it, CR LF line breaks
};

// A draft file holds no more than this; a longer text is kept cut to fit.
constexpr qint64 LargestDraft = 64 * 1024;

bool saveDraft(const QString &folder, const Draft &draft);

struct DraftLoad
{
    std::optional<Draft> draft;
    // Where a draft that could not be read was put aside (empty: none was).
    QString setAside;
};

// The draft, when there is one of ours. Anything else found under the
// draft's name is moved aside, never overwriting what an earlier start put
// there, so it neither stops the start nor touches a note.
DraftLoad loadDraft(const QString &folder, int slotCount);
void removeDraft(const QString &folder);

} // namespace petaro
