// Hands work from any thread to the thread that runs the GLib main loop, for
// as long as what that work touches is there.
//
// A task is never run on the thread that posts it, even when no loop is
// running (g_main_context_invoke would run it inline there, which is how a
// late reply once reached a torn-down web view from the SQL worker). After
// close(), tasks still queued and every later post are dropped unrun, on
// whichever thread drops them, so a task must capture only plain data and
// pointers to objects that outlive the queue's open state.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace scrivane::shell {

class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
 public:
  using Task = std::function<void()>;

  // `context` is the loop's context; nullptr means the global default one.
  static std::shared_ptr<MainThreadQueue> create(GMainContext* context = nullptr);
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Any thread. Queues `task` for the loop's thread; answers false and drops
  // it when the queue is closed.
  bool post(Task task);

  // The loop's thread. Drops what is queued; later posts are dropped too.
  void close();
  bool closed() const;

 private:
  explicit MainThreadQueue(GMainContext* context);
  static gboolean run_queued(gpointer data);
  void schedule_locked();

  GMainContext* context_;
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;     // guarded by mutex_
  GSource* source_ = nullptr;  // guarded by mutex_; attached while tasks wait
  bool closed_ = false;        // guarded by mutex_
};

}  // namespace scrivane::shell
