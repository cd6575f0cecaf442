#pragma once
// What the window benchmarks share: the whole program started offscreen (unless
// a display is chosen) on a data folder, its start-up chain run to its end and
// a task list loaded, with every message box answered as nobody is there:
// questions No, a full disk Abort, and what was said on standard error.

#include "app/dialog_file_chooser.h"
#include "app/program.h"
#include "platform/prompter.h"

#include <QEventLoop>
#include <cstdio>
#include <string>

class UnattendedPrompter : public tf::Prompter {
  public:
    bool question(const std::string &, const std::string &) override { return false; }
    void warning(const std::string &t, const std::string &c) override { report(t, c); }
    void information(const std::string &t, const std::string &c) override { report(t, c); }
    void error(const std::string &t, const std::string &c) override { report(t, c); }
    tf::AbortRetryIgnore abortRetryIgnore(const std::string &t, const std::string &c) override {
        report(t, c);
        return tf::AbortRetryIgnore::Abort;
    }

  private:
    static void report(const std::string &text, const std::string &caption) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
};

// Needs a QApplication made before it.
struct BenchProgram {
    BenchProgram(const std::string &listPath, const std::string &dataFolder)
        : program(dataFolder, prompter, chooser) {
        QEventLoop startup;
        QObject::connect(&program.Form1, &tf::TForm1::startupFinished, &startup,
                         &QEventLoop::quit);
        program.Form1.show();
        startup.exec();
        program.Form1.LoadTaskList(listPath, false);
    }

    UnattendedPrompter prompter;
    tf::DialogFileChooser chooser;
    tf::Program program;
};
