#pragma once
// The sheet that ends an import: what came in, what was skipped or
// approximated, which files failed, how long it took, and Done (Return).
//
// Thread safety: main thread only.
#include "Features/Paint/Photoshop/PhotoshopImport.h"

#include <QWidget>

class QPushButton;
class QScrollArea;

namespace tavrin::paint {

class PhotoshopImportReportView : public QWidget {
public:
    /// Height of the failure list at most.
    static constexpr int failureListHeight = 140;

    explicit PhotoshopImportReportView(PhotoshopImportReport report, QWidget* parent = nullptr);

    const PhotoshopImportReport& report() const { return report_; }
    /// The failure list, when there are failures.
    QScrollArea* failureList() const { return failures_; }
    QPushButton* doneButton() const { return done_; }
    /// Closes the sheet that holds the view.
    void dismiss();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PhotoshopImportReport report_;
    QScrollArea* failures_ = nullptr;
    QPushButton* done_ = nullptr;
    bool closed_ = false;
};

} // namespace tavrin::paint
