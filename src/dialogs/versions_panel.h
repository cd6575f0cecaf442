#pragma once
// The wizard's choice of where the files a task replaces or removes go: as
// the Settings say, or into a versions folder of the task's own, with its
// naming and how long the versions stay.

#include "tasks/version_keeping.h"

#include <QGroupBox>

#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tf {

class FileChooser;

class VersionsPanel : public QGroupBox {
    Q_OBJECT
  public:
    explicit VersionsPanel(FileChooser &chooser, QWidget *parent = nullptr);

    // Shows a task's choice; nullopt: as the Settings say.
    void showKeeping(const std::optional<VersionKeeping> &keeping);
    // The choice made; an empty folder stands for "<target> versions" beside
    // each target, an empty source folder for one beside the source.
    std::optional<VersionKeeping> keeping() const;
    // A mutual task keeps the source side's old versions too.
    void setMutual(bool mutual);
    // The target whose "<target> versions" the folder box offers.
    void offerBeside(const std::string &target);

    QComboBox *VersionsWhere;  // "as the Settings say" / "into a versions folder"
    QLineEdit *VersionsFolder; // the target side's folder
    QPushButton *VersionsBrowse;
    QLabel *SourceVersionsLabel;
    QLineEdit *SourceVersionsFolder; // a mutual task's source side
    QPushButton *SourceVersionsBrowse;
    QComboBox *VersionsNaming; // "a folder per run" / "a time stamp per file"
    QSpinBox *VersionsDays;
    QSpinBox *VersionsAtLeast;
    QSpinBox *VersionsAtMost;

  private:
    void followChoice();
    bool mutual_ = false;
};

} // namespace tf
