// The render task of one output picture, on a worker thread.
#include "interp/runtime/tweener_context.h"
#include "interp/runtime/tweener_testing.h"

void TweenerRenderInterpolatedFrame(TweenerWorker* worker) {
  if (worker->flags & TWEENER_FLAG_DROP) {
    // Nothing is drawn; the completion reports the picture as not rendered.
    worker->job->flags |= TWEENER_NOT_RENDERED;
    return;
  }
  const TweenerTestSeams& seams = TweenerTestingSeams();
  if (seams.render) seams.render(worker, seams.render_user);
}
