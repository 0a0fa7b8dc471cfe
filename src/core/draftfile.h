#pragma once

#include <QString>

#include <optional>

namespace petaro {

// Typing the editor held when the run was ended from outside (a signal, the
// end of the session), kept beside the records until the user commits or
// closes the editor at a later start.
struct Draft
{
    int slot = 0;
    QString text; // as the slot holds it, CR LF line breaks
};

bool saveDraft(const QString &folder, const Draft &draft);
// Nothing when there is no draft, or it is not one of ours.
std::optional<Draft> loadDraft(const QString &folder, int slotCount);
void removeDraft(const QString &folder);

} // namespace petaro
