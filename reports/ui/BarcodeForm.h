#pragma once
// BARCODE: shows one value as its Code 39 barcode on a white band, with the plain value below.
// Nothing in the system opens it; it is there for checking a label's value by eye.

#include <QDialog>
#include <QString>

namespace tarven {

class BarcodeForm : public QDialog {
    Q_OBJECT
public:
    explicit BarcodeForm(const QString& contents, QWidget* parent = nullptr);
    const QString& contents() const { return contents_; }

private:
    QString contents_;
};

void runBarcodeForm(const QString& contents, QWidget* parent = nullptr);

}  // namespace tarven
