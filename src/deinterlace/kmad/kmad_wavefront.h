// The motion pass's schedule: block rows run as a wavefront on the context's
// workers. A block starts from its left and upper neighbours' vectors, so
// each worker takes the next free row and keeps one block behind the row
// above. Every block still sees exactly the neighbours it would see in one
// pass from the top left, so the results do not depend on the worker count.
#pragma once

struct KmadContext;

// The work on one block, split where the neighbours stop caring: Search
// leaves what the blocks to the right and below read (vectors, confidence),
// Finish the rest of the record. Finish(r, col) runs after Search(r, col) on
// the same job, and never holds up another row, so a worker fills its waits
// for the row above with it.
class KmadBlockJob {
 public:
  virtual void Search(int r, int col) = 0;
  virtual void Finish(int r, int col) = 0;

 protected:
  ~KmadBlockJob() = default;
};

// The most workers a wavefront uses.
constexpr int kKmadMaxWorkers = 16;

// Workers the wavefront of `c` runs on for its current grid (the caller
// included): the context's count, at most one per two block rows and at most
// kKmadMaxWorkers.
int kmad_WavefrontWorkers(const KmadContext* c);

// Runs every block of the grid on `n` workers (at most
// kmad_WavefrontWorkers(c)), each with its own job of `jobs`.
void kmad_RunWavefront(KmadContext* c, KmadBlockJob* const* jobs, int n);
