// The engine's bounded, thread-safe ring of items: a pointer with a 32-bit
// companion value each. Producers block while it is full, consumers while it
// is empty, and drainers until it is empty. Every call on a null queue returns
// at once (Pop and Peek then give null).
#pragma once

#include <cstdint>

struct BlockingQueue;

// Null when capacity is below 1 or a resource cannot be had.
BlockingQueue* BlockingQueue_Create(int32_t capacity);
// Nobody may be waiting on the queue. Null is accepted.
void BlockingQueue_Destroy(BlockingQueue* queue);

void BlockingQueue_Push2(BlockingQueue* queue, void* item, int32_t value);
void BlockingQueue_Push(BlockingQueue* queue, void* item);
// Inserts at the read end (value 0): the item is the next one taken.
void BlockingQueue_PushFront(BlockingQueue* queue, void* item);

// Removes the oldest item; either output pointer may be null.
void BlockingQueue_Pop2(BlockingQueue* queue, void** item, int32_t* value);
void* BlockingQueue_Pop(BlockingQueue* queue);
// The oldest item, left in place: it still counts as queued until popped.
void* BlockingQueue_Peek(BlockingQueue* queue);
// Returns once the queue holds nothing.
void BlockingQueue_WaitEmpty(BlockingQueue* queue);
