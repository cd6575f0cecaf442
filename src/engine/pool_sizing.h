#pragma once
// How many copies a local disk takes at once. An SSD or a virtual disk makes
// many files together several times faster than one after the other; a
// spinning head or a USB stick may get slower with each copy more. Neither
// can be told from what the kernel says about the disk, so the pool starts
// with one copy in flight, takes more while the rate of the copies grows,
// goes back once more copies gain nothing, and takes fewer when the rate
// falls. Now and then it tries more again: what the disk takes changes with
// the files (a folder of large files after one of small ones).

namespace tf {

class PoolSizing {
  public:
    // At most most copies at once.
    explicit PoolSizing(int most);

    // Copies the pool may have in flight now.
    int size() const { return size_; }
    // The rate (work done per second, in any unit that stays the same)
    // measured while size() copies were in flight; returns the size for the
    // next measure.
    int measured(double rate);

  private:
    const int most_;
    int size_ = 1;
    // The size that was worth it, and the rate it gives; 0 until measured.
    int settled_ = 1;
    double settledRate_ = 0;
    // The rate before the pool took fewer copies for a fall; 0 otherwise.
    double shrunkFromRate_ = 0;
    // Measures left before more copies are tried again.
    int holdLeft_ = 0;
    // The hold after the next try that gains nothing.
    int hold_;
};

} // namespace tf
