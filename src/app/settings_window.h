#pragma once
// The Settings window. Its controls are the program's live general options:
// the rest of the program asks them (through Options) at the moment it needs
// a value; the settings file only mirrors them.

#include "engine/options.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace tf {

class DaysSpinBox;
class Prompter;
class SettingsFile;
class TaskListDialogs;

class TForm5 : public QDialog, public Options {
    Q_OBJECT
  public:
    TForm5(SettingsFile &settings, TaskListDialogs &dialogs, Prompter &prompter,
           QWidget *parent = nullptr);

    // Puts the stored settings into the controls.
    void ApplySettings();

    // Options
    bool saveLog() const override;
    int logDays() const override;
    bool onlySaveErrors() const override;
    bool showInfoPanel() const override;
    bool deleteToTrash() const override;
    bool saveListOnExit() const override;
    bool showResults() const override;
    std::string defaultList() const override;
    int removalShareToAsk() const override;
    bool fatHourShiftIsSameTime() const override;

    QCheckBox *CheckBox4; // "Display information panel"
    QCheckBox *CheckBox2; // "Delete to Recycle Bin when delete file"
    QCheckBox *CheckBox3; // "Save task list automatically when exit program"
    QCheckBox *CheckBox5; // "Show result information window after finish all tasks"
    QLabel *Label1;
    QLineEdit *Edit1; // the default task list
    QPushButton *Button3;
    QGroupBox *GroupBox1;
    QCheckBox *CheckBox1; // "Save Log of days:"
    DaysSpinBox *UpDown3;
    QLineEdit *Edit8;           // the text box of UpDown3
    QRadioButton *RadioButton1; // "Save summary info"
    QRadioButton *RadioButton3; // "Only save errors"
    QToolButton *SpeedButton5;  // open the log
    QToolButton *SpeedButton4;  // delete the log
    // "Ask before removing more than N % of a target's files": the spin box is N.
    QLabel *RemovalShareLabel;
    QSpinBox *RemovalShareBox;
    QLabel *RemovalShareRest;
    QCheckBox *FatHourShiftBox; // FAT times whole hours apart are the same time
    // Tasks that run by themselves (settings_window_monitoring.cpp): the quiet
    // time in seconds after a change, and the autostart entry.
    QLabel *QuietTimeLabel;
    QSpinBox *QuietTimeBox;
    QCheckBox *StartAtLoginBox;
    QPushButton *Button1;       // "Ok"
    QPushButton *Button2;       // "Cancel"

  signals:
    // "Ok" stored the settings; the main window applies the information panel.
    void settingsStored();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void FormShow();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Edit8Change();
    void SpeedButton5Click();
    void SpeedButton4Click();

    std::string logPath() const;
    QLayout *buildMonitoringRows();
    void applyMonitoringSettings();
    // False when the autostart entry could not be written or removed (told).
    bool storeMonitoringSettings();

    SettingsFile &settings_;
    TaskListDialogs &dialogs_;
    Prompter &prompter_;
    bool SettingsSaved = false;
    QString daysBeforeEdit_; // the days text that last passed the check
};

} // namespace tf
