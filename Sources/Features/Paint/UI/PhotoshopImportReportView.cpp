#include "Features/Paint/UI/PhotoshopImportReportView.h"

#include "Features/Paint/PaintStrings.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::paint {

namespace {

QString reportText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

QLabel* reportLabel(const QString& text, bool caption, bool semibold = false)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    if (caption) font.setPointSizeF(font.pointSizeF() * 0.85);
    if (semibold) font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QVBoxLayout* reportGroup(QVBoxLayout* parent, const QString& header)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(reportLabel(header, true, true));
    parent->addLayout(column);
    return column;
}

} // namespace

PhotoshopImportReportView::PhotoshopImportReportView(PhotoshopImportReport report, QWidget* parent)
    : QWidget(parent), report_(std::move(report))
{
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    QLabel* title = reportLabel(report_.wasCancelled ? reportText("paint.import.cancelledTitle", "Import cancelled")
                                                     : reportText("paint.import.doneTitle", "Import finished"),
                                false, true);
    QFont headline = title->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);
    title->setObjectName("title");
    column->addWidget(title);
    QLabel* summary = reportLabel(QString::fromStdString(report_.summary()), false);
    summary->setObjectName("summary");
    column->addWidget(summary);

    if (!report_.tipsByVersion.empty()) {
        QVBoxLayout* rows = reportGroup(column, reportText("paint.import.byVersion", "Brush tips by file version"));
        for (const auto& [version, count] : report_.tipsByVersion)  // text order: "10" before "6"
            rows->addWidget(reportLabel(QString::fromStdString(version) + QStringLiteral(": ") + QString::number(count), true));
    }
    if (!report_.skippedPatterns.empty()) {
        QVBoxLayout* rows = reportGroup(column, reportText("paint.import.patternsSkipped", "Patterns skipped"));
        std::vector<std::pair<PATSkipReason, std::int64_t>> reasons(report_.skippedPatterns.begin(),
                                                                    report_.skippedPatterns.end());
        std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [reason, count] : reasons)
            rows->addWidget(reportLabel(QString::number(count) + QStringLiteral(" × ") +
                                            QString::fromStdString(text(reason).resolved()),
                                        true));
    }
    if (report_.approximatedTips >= 1) {
        QLabel* hint = reportLabel(QStringLiteral("⚠ ") +
                                       reportText("paint.import.approximatedHint",
                                                  "Brushes marked with a triangle could not be taken over completely — "
                                                  "their stroke looks different from Photoshop."),
                                   true);
        hint->setObjectName("approximatedHint");
        column->addWidget(hint);
    }
    if (!report_.failures.empty()) {
        column->addWidget(reportLabel(reportText("paint.import.failures", "Files that could not be read"), true, true));
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const PhotoshopImportFailure& failure : report_.failures)
            rows->addWidget(reportLabel(QString::fromStdString(failure.file) + QStringLiteral(" — ") +
                                            QString::fromStdString(failure.reason),
                                        true));
        rows->addStretch();
        failures_ = new QScrollArea;
        failures_->setObjectName("failures");
        failures_->setWidget(list);
        failures_->setWidgetResizable(true);
        failures_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        failures_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        failures_->setFrameShape(QFrame::NoFrame);
        failures_->setMaximumHeight(failureListHeight);
        column->addWidget(failures_);
    }

    auto* bottom = new QHBoxLayout;
    const QString seconds = reportText("paint.import.duration", "%.1f s")
                                .replace(QStringLiteral("%.1f"), QString::number(report_.duration, 'f', 1));
    QLabel* duration = reportLabel(seconds, true);
    duration->setForegroundRole(QPalette::PlaceholderText);
    bottom->addWidget(duration);
    bottom->addStretch();
    done_ = new QPushButton(reportText("paint.import.close", "Done"));
    done_->setDefault(true);
    done_->setAutoDefault(true);
    connect(done_, &QPushButton::clicked, this, [this] { dismiss(); });
    bottom->addWidget(done_);
    column->addLayout(bottom);
    setFocusPolicy(Qt::StrongFocus);
}

void PhotoshopImportReportView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PhotoshopImportReportView::dismiss()
{
    if (closed_) return;
    closed_ = true;
    QWidget* host = window();
    if (auto* dialog = qobject_cast<QDialog*>(host))
        dialog->accept();
    else
        host->close();
}

} // namespace tavrin::paint
