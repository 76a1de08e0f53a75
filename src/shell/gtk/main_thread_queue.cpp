#include "shell/gtk/main_thread_queue.h"

#include <utility>

namespace scrivane::shell {
namespace {

// Tasks run inside a GLib callback, which no exception may cross; one that
// escapes ends the process through std::terminate, where the crash capture
// records it.
void run_task(const MainThreadQueue::Task& task) noexcept {
  task();
}

void release_owner(gpointer data) {
  delete static_cast<std::shared_ptr<MainThreadQueue>*>(data);
}

}  // namespace

std::shared_ptr<MainThreadQueue> MainThreadQueue::create(GMainContext* context) {
  return std::shared_ptr<MainThreadQueue>(new MainThreadQueue(context));
}

MainThreadQueue::MainThreadQueue(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())) {}

// An attached source owns a reference to the queue, so none is left here.
MainThreadQueue::~MainThreadQueue() {
  g_main_context_unref(context_);
}

bool MainThreadQueue::post(Task task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  schedule_locked();
  return true;
}

void MainThreadQueue::schedule_locked() {
  if (source_ != nullptr) return;
  source_ = g_idle_source_new();
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_set_callback(source_, run_queued, new std::shared_ptr<MainThreadQueue>(shared_from_this()), release_owner);
  g_source_attach(source_, context_);
}

gboolean MainThreadQueue::run_queued(gpointer data) {
  MainThreadQueue& queue = **static_cast<std::shared_ptr<MainThreadQueue>*>(data);
  {
    // Posts from here on attach a fresh source; this one ends below.
    std::lock_guard lock(queue.mutex_);
    if (queue.source_ == g_main_current_source()) g_source_unref(std::exchange(queue.source_, nullptr));
  }
  // One at a time: a task may close the queue, and then the rest must not run.
  for (;;) {
    Task task;
    {
      std::lock_guard lock(queue.mutex_);
      if (queue.closed_ || queue.tasks_.empty()) break;
      task = std::move(queue.tasks_.front());
      queue.tasks_.pop_front();
    }
    run_task(task);
  }
  return G_SOURCE_REMOVE;
}

void MainThreadQueue::close() {
  std::deque<Task> dropped;
  GSource* source = nullptr;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
    source = std::exchange(source_, nullptr);
  }
  // Outside the lock: destroying the source releases its reference to us.
  if (source != nullptr) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

bool MainThreadQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace scrivane::shell
