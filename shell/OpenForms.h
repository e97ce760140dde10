#pragma once
// The registry of open forms by form name ("MANUFACTURERS", "CUSTOMERS", ...), so that an add
// form can bring the list behind it up to date: "refresh the grid of MANUFACTURERS when that
// form is open". A form registers itself for as long as it lives (Registration is an RAII
// token); the registry holds no owning pointer and forgets a form that is destroyed.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tarven {

class OpenForms {
public:
    // Refreshes a registered form's list; `highlight` is the record number to highlight
    // afterwards (none: keep the highlight where it is).
    using Refresh = std::function<void(std::optional<qint64> highlight)>;

    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        friend class OpenForms;
        Registration(OpenForms* forms, int id) : forms_(forms), id_(id) {}
        OpenForms* forms_ = nullptr;
        int id_ = 0;
    };

    OpenForms() = default;
    OpenForms(const OpenForms&) = delete;
    OpenForms& operator=(const OpenForms&) = delete;

    // Registers `form` under `formName` (case-insensitive) until the token is destroyed or the
    // form is. The newest registration of a name is the one found.
    [[nodiscard]] Registration add(const QString& formName, QObject* form, Refresh refresh);

    bool isOpen(const QString& formName) const;
    QObject* find(const QString& formName) const;  // nullptr when not open
    // Refreshes the form of that name when it is open; false when it is not.
    bool refresh(const QString& formName, std::optional<qint64> highlight = std::nullopt) const;

private:
    struct Entry {
        int id;
        QString name;
        QPointer<QObject> form;
        Refresh refresh;
    };
    void remove(int id);
    const Entry* entry(const QString& formName) const;

    std::vector<Entry> entries_;
    int nextId_ = 1;
};

}  // namespace tarven
