#pragma once
// Icons of the sources and targets in the task list. Whether a path is a
// folder, a file or nothing is asked on a thread of its own, so that a path
// on a disk that is absent, asleep or behind a stalled network never holds
// up the window; until the answer comes the field shows no icon.

#include <QIcon>
#include <QObject>

#include <map>
#include <memory>
#include <string>

namespace tf {

class PathIcons : public QObject {
    Q_OBJECT
  public:
    // noIcon is shown for a path that is neither a folder nor a file.
    explicit PathIcons(QIcon noIcon, QObject *parent = nullptr);
    ~PathIcons() override;

    // The icon of the path (without its volume prefix) when it is known;
    // otherwise a null icon, and the path is looked up once: iconsFound()
    // follows when the answer is in.
    QIcon icon(const std::string &path);

  signals:
    void iconsFound();

  private:
    enum class Kind { Pending, Folder, File, Nothing };
    struct Lookup; // shared with the thread that asks the file system
    QIcon iconOf(const std::string &path, Kind kind) const;
    void found(const std::string &path, int kind);

    QIcon noIcon_;
    std::map<std::string, Kind> kinds_;
    std::shared_ptr<Lookup> lookup_;
};

} // namespace tf
