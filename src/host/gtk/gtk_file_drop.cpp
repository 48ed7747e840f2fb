/*
 * Follows one outside drag at a time through GTK's four drag signals and reports it as hovered,
 * cancelled or dropped. The first motion of a new drag claims it and asks for its URI list, which
 * arrives later as a signal of its own. The drop and the data can come in either order: the drop
 * leaves its time, the data leaves the paths, and whichever comes second finishes the drag.
 * Signals for a drag that was not claimed fall through to the web view.
 */
#include "host/gtk/gtk_file_drop.hpp"

#include <utility>

namespace tarvuno::host::gtk {
namespace {

GdkAtom uri_list() {
  return gdk_atom_intern_static_string("text/uri-list");
}

// Files dragged in from outside the shell; a drag that starts in one of its own pages (a link,
// an image) stays the page's.
bool offers_outside_files(GdkDragContext* drag) {
  if (gtk_drag_get_source_widget(drag) != nullptr) return false;
  for (GList* target = gdk_drag_context_list_targets(drag); target != nullptr;
       target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
  }
  return false;
}

std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path == nullptr) continue;
    paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

// The handlers run ahead of the web view's class handlers; a drag the window takes is stopped
// there so the web view's own drop handling never starts.
FileDropTarget::FileDropTarget(GtkWidget* view, Report report)
    : view_(view), report_(std::move(report)) {
  g_signal_connect(view_, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, guint time,
                                  gpointer self) -> gboolean {
                     return static_cast<FileDropTarget*>(self)->on_motion(drag, time);
                   }),
                   this);
  // This signal and "drag-data-received" return nothing, so a claimed drag is stopped by name. For
  // "drag-motion" and "drag-drop" returning true is enough.
  g_signal_connect(view_, "drag-leave",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* drag, guint, gpointer self) {
                     if (static_cast<FileDropTarget*>(self)->on_leave(drag)) {
                       g_signal_stop_emission_by_name(view, "drag-leave");
                     }
                   }),
                   this);
  g_signal_connect(view_, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, guint time,
                                  gpointer self) -> gboolean {
                     return static_cast<FileDropTarget*>(self)->on_drop(drag, time);
                   }),
                   this);
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* view, GdkDragContext* drag, gint, gint,
                                  GtkSelectionData* data, guint, guint, gpointer self) {
                     if (static_cast<FileDropTarget*>(self)->on_data(drag, data)) {
                       g_signal_stop_emission_by_name(view, "drag-data-received");
                     }
                   }),
                   this);
}

// The signal handlers and the idle callback carry a bare `this`, so both must go before the object
// does. No reference to the view is held: the widget must still be alive here.
FileDropTarget::~FileDropTarget() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (leave_source_ != 0) g_source_remove(leave_source_);
  forget_drag();
}

bool FileDropTarget::on_motion(GdkDragContext* drag, guint time) {
  if (drag != drag_) {
    if (!offers_outside_files(drag)) return false;
    // The previous drag's leave is still waiting, so it is settled now; its cancel is then
    // reported before anything about the new drag.
    if (leave_source_ != 0) {
      g_source_remove(std::exchange(leave_source_, 0));
      left();
    }
    forget_drag();
    // The reference keeps the context alive, so its address cannot be reused and the pointer
    // comparisons in the handlers stay valid.
    drag_ = GDK_DRAG_CONTEXT(g_object_ref(drag));
    // Asked for while the drag still hovers, so the paths can be reported before any drop; the
    // answer comes to on_data.
    gtk_drag_get_data(view_, drag, uri_list(), time);
  }
  const GdkDragAction action = (gdk_drag_context_get_actions(drag) & GDK_ACTION_COPY) != 0
                                   ? GDK_ACTION_COPY
                                   : gdk_drag_context_get_suggested_action(drag);
  gdk_drag_status(drag, action, time);
  return true;
}

// GTK sends a leave right before every drop, so whether the drag was cancelled is only known
// once the drop had its chance to arrive.
bool FileDropTarget::on_leave(GdkDragContext* drag) {
  if (drag != drag_) return false;
  if (leave_source_ == 0) {
    leave_source_ = g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<FileDropTarget*>(data);
          // Cleared first, because returning G_SOURCE_REMOVE destroys the source and its id must
          // not be removed again later.
          self->leave_source_ = 0;
          self->left();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  return true;
}

bool FileDropTarget::on_drop(GdkDragContext* drag, guint time) {
  if (drag != drag_) return false;
  // The leave belonged to this drop, so the waiting cancel is called off.
  if (leave_source_ != 0) g_source_remove(std::exchange(leave_source_, 0));
  drop_time_ = time;
  // Without the paths yet, the stored time makes on_data finish the drop.
  if (paths_) finish_drop();
  return true;
}

bool FileDropTarget::on_data(GdkDragContext* drag, GtkSelectionData* data) {
  if (drag != drag_) return false;
  paths_ = local_paths(data);
  if (drop_time_) {
    // A list without local files is not reported as hovering, so left() has no cancel to send for
    // it either.
    finish_drop();
  } else if (!paths_->empty()) {
    hovered_ = true;
    report_(FileDropHovered{*paths_});
  }
  return true;
}

void FileDropTarget::left() {
  // Read before forget_drag resets it.
  const bool hovered = hovered_;
  forget_drag();
  if (hovered) report_(FileDropCancelled{});
}

// Needs both the paths and the drop time. The source hears of success only if there was a local
// path, and FALSE tells it not to delete its data. The state is cleared before the report goes
// out.
void FileDropTarget::finish_drop() {
  std::vector<std::string> paths = std::move(*paths_);
  gtk_drag_finish(drag_, !paths.empty(), FALSE, *drop_time_);
  forget_drag();
  if (!paths.empty()) report_(FileDropped{std::move(paths)});
}

void FileDropTarget::forget_drag() {
  if (drag_ != nullptr) g_object_unref(std::exchange(drag_, nullptr));
  paths_.reset();
  hovered_ = false;
  drop_time_.reset();
}

}  // namespace tarvuno::host::gtk
