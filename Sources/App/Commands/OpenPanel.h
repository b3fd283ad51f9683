#pragma once
// The Open dialog. A document package (a ".tavdoc" folder) shows with a
// document's icon and opens as a document: choosing it, double-clicking it or
// typing its path (or the path of anything inside it) chooses the package
// instead of walking into it. Its filters list the native document and every
// type the program can import. The dialog starts in the folder used last,
// never in the folder the program was started from.
//
// The dialog is Qt's own, since the desktop's dialogs know nothing of packages.
//
// Thread safety: main thread only.
#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::app {

class OpenPanel final : public QFileDialog {
    Q_OBJECT
public:
    /// `registry` adds the types of registered importers to the filters.
    OpenPanel(QWidget* parent, const core::FeatureRegistry* registry);
    ~OpenPanel() override;

    /// What was chosen, packages as whole documents; empty until accepted.
    const QStringList& chosenFiles() const { return chosen_; }
    /// Shows the dialog and answers what was chosen (empty when cancelled).
    static QStringList run(QWidget* parent, const core::FeatureRegistry* registry);

    /// "Documents and images (…)", "Tavrin documents (*.tavdoc)", then one per
    /// importable type, then "All files (*)".
    static QStringList filters(const core::FeatureRegistry* registry);

    void accept() override;

private:
    void entered(const QString& folder);
    bool choose(const QStringList& files);

    QStringList chosen_;
};

} // namespace tavrin::app
