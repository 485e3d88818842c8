// Condition variables, run under both implementations.
#include <gtest/gtest.h>

#include "cond_sets.h"
#include "engine/thread/ka_pthread.h"

namespace {

// Each TEST_P in this file runs once for every condition set that the macro at the end of the file
// instantiates; without that line none of them would run.
class Cond : public CondSetTest {};

TEST_P(Cond, RefusesMissingAndDestroyedConditions) {
  EXPECT_NE(ka::pthread_cond_init(nullptr, nullptr), 0);
  ka::KaPthreadMutex mutex = {};
  ASSERT_EQ(ka::pthread_mutex_init(&mutex, nullptr), 0);
  ASSERT_EQ(ka::pthread_mutex_lock(&mutex), 0);

  // Zeroed but never passed to pthread_cond_init. Signal, wait and destroy must refuse it with the
  // same 22 as a null pointer.
  ka::KaPthreadCond never = {};
  for (ka::KaPthreadCond* cond : {static_cast<ka::KaPthreadCond*>(nullptr), &never}) {
    EXPECT_EQ(ka::pthread_cond_signal(cond), 22);
    EXPECT_EQ(ka::pthread_cond_wait(cond, &mutex), 22);
    EXPECT_EQ(ka::pthread_cond_destroy(cond), 22);
  }
  ka::KaPthreadCond cond = {};
  ASSERT_EQ(ka::pthread_cond_init(&cond, nullptr), 0);
  EXPECT_EQ(ka::pthread_cond_wait(&cond, nullptr), 22);
  EXPECT_EQ(ka::pthread_cond_signal(&cond), 0);  // nobody waits: the signal is lost
  ASSERT_EQ(ka::pthread_cond_destroy(&cond), 0);
  // Destroy clears object, so the struct looks like the zeroed one above again and the next two
  // calls get 22 as well.
  EXPECT_EQ(cond.object, nullptr);
  EXPECT_EQ(ka::pthread_cond_destroy(&cond), 22);
  EXPECT_EQ(ka::pthread_cond_signal(&cond), 22);

  // The refused waits above must not have released or retaken the mutex: the count is still the 1
  // from the single lock at the start.
  EXPECT_EQ(mutex.lockCount, 1);
  ka::pthread_mutex_unlock(&mutex);
  ka::pthread_mutex_destroy(&mutex);
}

// A wait that cannot release the mutex exactly once returns at once, with the
// mutex as it was, and leaves the condition usable.
TEST_P(Cond, RefusesRecursiveOrUnlockedMutexWithoutWaiting) {
  ka::KaPthreadCond cond = {};
  ASSERT_EQ(ka::pthread_cond_init(&cond, nullptr), 0);

  // Locked just once, so the refusal comes from the type of the mutex and not from a count above
  // 1.
  ka::KaPthreadMutex recursive = {};
  const int32_t type = ka::kPthreadMutexRecursive;
  ASSERT_EQ(ka::pthread_mutex_init(&recursive, &type), 0);
  ASSERT_EQ(ka::pthread_mutex_lock(&recursive), 0);
  EXPECT_EQ(ka::pthread_cond_wait(&cond, &recursive), 22);
  EXPECT_EQ(recursive.lockCount, 1);
  EXPECT_EQ(ka::pthread_mutex_unlock(&recursive), 0);

  ka::KaPthreadMutex unlocked = {};
  ASSERT_EQ(ka::pthread_mutex_init(&unlocked, nullptr), 0);
  EXPECT_EQ(ka::pthread_cond_wait(&cond, &unlocked), 22);
  EXPECT_EQ(unlocked.lockCount, 0);
  // Neither refused wait may stay recorded in the condition, or it would count a waiter that does
  // not exist.
  EXPECT_EQ(cond.waiters, 0);
  EXPECT_EQ(cond.releases, 0);

  ka::pthread_mutex_destroy(&unlocked);
  ka::pthread_mutex_destroy(&recursive);
  EXPECT_EQ(ka::pthread_cond_destroy(&cond), 0);
}

// Two threads take turns; each turn needs a wake-up from the other side.
struct PingPong {
  ka::KaPthreadMutex mutex;
  // Indexed by the player who waits: player me sleeps on turnChanged[me] and signals turnChanged[1
  // - me], so a signal cannot be used up by the side that sent it.
  ka::KaPthreadCond turnChanged[2];
  // 0 or 1, read and written only under the mutex once the threads run. Zero initialisation gives
  // player 0 the first turn.
  int turn;
  int rounds;
};

constexpr int kRounds = 500;

// Plays one side for kRounds turns. The result tells the failures apart: 1 for a wait that
// returned an error, 2 for a wait that came back without the mutex held exactly once.
int32_t Play(PingPong* game, int me) {
  for (int i = 0; i < kRounds; ++i) {
    ka::pthread_mutex_lock(&game->mutex);
    // The turn is checked before each wait and again after it. A signal sent before this side
    // began to wait is therefore not missed, and a wake-up without a change of turn just waits
    // again.
    while (game->turn != me) {
      if (ka::pthread_cond_wait(&game->turnChanged[me], &game->mutex) != 0) return 1;
      if (game->mutex.lockCount != 1) return 2;
    }
    ++game->rounds;
    game->turn = 1 - me;
    ka::pthread_cond_signal(&game->turnChanged[1 - me]);
    ka::pthread_mutex_unlock(&game->mutex);
  }
  return 0;
}

int32_t PlayOne(void* game) { return Play(static_cast<PingPong*>(game), 1); }

TEST_P(Cond, SignalHandsTurnsBackAndForth) {
  PingPong game = {};
  ASSERT_EQ(ka::pthread_mutex_init(&game.mutex, nullptr), 0);
  for (auto& cond : game.turnChanged) ASSERT_EQ(ka::pthread_cond_init(&cond, nullptr), 0);
  ka::KaPthreadThread other = {};
  ASSERT_EQ(ka::pthread_create(&other, nullptr, &PlayOne, &game), 0);
  // Player 0 runs on the test's own thread, player 1 on the created one.
  EXPECT_EQ(Play(&game, 0), 0);
  int32_t code = -1;
  ASSERT_EQ(ka::pthread_join(other, &code), 0);
  EXPECT_EQ(code, 0);
  // Each side adds one per turn under the mutex, so two sides of 500 turns give exactly 1000.
  EXPECT_EQ(game.rounds, 2 * kRounds);
  for (auto& cond : game.turnChanged) EXPECT_EQ(ka::pthread_cond_destroy(&cond), 0);
  ka::pthread_mutex_destroy(&game.mutex);
}

// One signal and woken waiters that pass it on release every waiter.
struct Tickets {
  ka::KaPthreadMutex mutex;
  ka::KaPthreadCond available;
  int tickets;
};

// Takes one ticket and signals again only while some are left. With six tickets the first thread
// leaves 5 and signals, and so on, until the last leaves 0 and stays silent. A thread that arrives
// after the tickets were handed out finds the count above zero and never waits.
int32_t TakeTicket(void* argument) {
  Tickets* t = static_cast<Tickets*>(argument);
  ka::pthread_mutex_lock(&t->mutex);
  while (t->tickets == 0) ka::pthread_cond_wait(&t->available, &t->mutex);
  --t->tickets;
  if (t->tickets > 0) ka::pthread_cond_signal(&t->available);
  ka::pthread_mutex_unlock(&t->mutex);
  return 0;
}

TEST_P(Cond, PassedOnSignalReleasesEveryWaiter) {
  constexpr int kWaiters = 6;
  Tickets t = {};
  ASSERT_EQ(ka::pthread_mutex_init(&t.mutex, nullptr), 0);
  ASSERT_EQ(ka::pthread_cond_init(&t.available, nullptr), 0);
  ka::KaPthreadThread threads[kWaiters] = {};
  for (auto& thread : threads) ASSERT_EQ(ka::pthread_create(&thread, nullptr, &TakeTicket, &t), 0);
  Sleep(20);  // lets most of them reach the wait; correctness does not depend on it
  ka::pthread_mutex_lock(&t.mutex);
  // Set under the mutex, so no thread can see zero tickets and then start its wait after the
  // signal has gone by.
  t.tickets = kWaiters;
  ka::pthread_cond_signal(&t.available);
  ka::pthread_mutex_unlock(&t.mutex);
  for (auto& thread : threads) EXPECT_EQ(ka::pthread_join(thread, nullptr), 0);
  EXPECT_EQ(t.tickets, 0);
  EXPECT_EQ(ka::pthread_cond_destroy(&t.available), 0);
  ka::pthread_mutex_destroy(&t.mutex);
}

KA_INSTANTIATE_FOR_COND_SETS(Cond);

}  // namespace
