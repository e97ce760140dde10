/*
 * Keeps the list of open forms and refreshes one by name for another form. add returns a token
 * whose end removes the entry, so the registry must outlive its tokens, which point back to it.
 */
#include "shell/OpenForms.h"

#include <algorithm>

namespace tarven {

// The source is left with a null pointer, so only one token ever removes the entry.
OpenForms::Registration::Registration(Registration&& other) noexcept
    : forms_(std::exchange(other.forms_, nullptr)), id_(std::exchange(other.id_, 0)) {}

OpenForms::Registration& OpenForms::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // The registration held until now ends first, or its entry would stay behind with no token
        // to remove it.
        if (forms_) forms_->remove(id_);
        forms_ = std::exchange(other.forms_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

OpenForms::Registration::~Registration() {
    if (forms_) forms_->remove(id_);
}

OpenForms::Registration OpenForms::add(const QString& formName, QObject* form, Refresh refresh) {
    const int id = nextId_++;
    entries_.push_back(Entry{id, formName.toUpper(), QPointer<QObject>(form), std::move(refresh)});
    return Registration(this, id);
}

// Goes by id, not name, so closing one of two forms with the same name leaves the other
// registered.
void OpenForms::remove(int id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

const OpenForms::Entry* OpenForms::entry(const QString& formName) const {
    const QString name = formName.toUpper();
    // Searches from the newest entry back and passes over those whose form is already destroyed
    // but whose token still lives.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->name == name && it->form) return &*it;
    return nullptr;
}

bool OpenForms::isOpen(const QString& formName) const { return entry(formName) != nullptr; }

QObject* OpenForms::find(const QString& formName) const {
    const Entry* e = entry(formName);
    return e ? e->form.data() : nullptr;
}

bool OpenForms::refresh(const QString& formName, std::optional<qint64> highlight) const {
    const Entry* e = entry(formName);
    if (!e) return false;
    if (e->refresh) {
        // The refresh may open or close forms; call a copy.
        const Refresh r = e->refresh;
        r(highlight);
    }
    return true;
}

}  // namespace tarven
