// The row walk every block kernel makes: the destination steps by its own
// stride, the four sources by the one source stride. Sources a kernel does
// not read are carried along, never dereferenced.
#pragma once
#include <stddef.h>

#include "interp/common/kernel_records.h"

namespace tweener {

struct BlockRows {
  explicit BlockRows(const BlockJob* job)
      : dst(job->dst), a(job->refA), b(job->refB), p1(job->P1), p2(job->P2), ds(job->dst_stride),
        ss(job->src_stride) {}
  void Next() {
    dst += ds;
    a += ss;
    b += ss;
    p1 += ss;
    p2 += ss;
  }
  uint8_t* dst;
  const uint8_t *a, *b, *p1, *p2;
  ptrdiff_t ds, ss;
};

}  // namespace tweener
