/*
 * Shows a value as a Code 39 barcode in a modal dialog, with the same value as plain text and a
 * quit button below.
 */
#include "reports/ui/BarcodeForm.h"

#include "reports/Barcode.h"
#include "shell/ui/FormBlocks.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tarven {

namespace {

// The white band with "*" + value + "*": the bars when the value can be carried in Code 39.
class BarcodeBand : public QWidget {
public:
    BarcodeBand(const QString& contents, QWidget* parent) : QWidget(parent), contents_(contents) {
        setObjectName(QStringLiteral("barcodeBand"));
        setMinimumSize(480, 140);
        // Gives assistive tools the value as text, which they could not get from painted bars.
        setAccessibleName(QStringLiteral("*") + contents + QStringLiteral("*"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The margins keep white space around the bars; barcode readers need it on the left and
        // right to find the start and end.
        const QRectF bars = QRectF(rect()).adjusted(24, 16, -24, -16);
        // When no bars can be drawn, the value appears as text between asterisks, the start and
        // stop character of Code 39.
        if (!drawCode39(p, bars, contents_)) {
            p.setPen(Qt::black);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("*") + contents_ + QStringLiteral("*"));
        }
    }

private:
    QString contents_;
};

}  // namespace

BarcodeForm::BarcodeForm(const QString& contents, QWidget* parent) : QDialog(parent), contents_(contents) {
    setObjectName(QStringLiteral("BARCODE"));
    setWindowTitle(QStringLiteral("BARCODE"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new BarcodeBand(contents, this));
    auto* plain = new QLabel(contents, this);
    plain->setObjectName(QStringLiteral("plainValue"));
    plain->setAlignment(Qt::AlignCenter);
    layout->addWidget(plain);
    layout->addLayout(buttonRow({new QuitButton(this)}));
}

void runBarcodeForm(const QString& contents, QWidget* parent) {
    // The form can live on the stack because exec returns only after it is closed.
    BarcodeForm form(contents, parent);
    form.exec();
}

}  // namespace tarven
