#pragma once
// What a volume answered once about itself, kept for every thread that asks
// after: on a share each question costs a round trip, and the copies in
// flight would each ask again.

#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace tf {

class VolumeAnswers {
  public:
    // The answer noted for volume; none for volume 0 (unknown).
    std::optional<bool> find(dev_t volume) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto known = answers_.find(volume);
        if (volume == 0 || known == answers_.end())
            return std::nullopt;
        return known->second;
    }
    void note(dev_t volume, bool answer) {
        if (volume == 0)
            return;
        const std::lock_guard<std::mutex> lock(mutex_);
        answers_.emplace(volume, answer);
    }

  private:
    mutable std::mutex mutex_;
    std::map<dev_t, bool> answers_;
};

} // namespace tf
