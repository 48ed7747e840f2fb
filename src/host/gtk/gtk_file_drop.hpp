#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/window_event.hpp"

namespace tarvuno::host::gtk {

// Turns files dragged over a web view into the window's file-drop events. A drag that offers a
// URI list belongs to the window: the web view never sees it, so it cannot navigate to a dropped
// file. Every other drag (text, an element of the page) is left to the web view.
class FileDropTarget {
 public:
  using Report = std::function<void(const WindowEvent&)>;

  FileDropTarget(GtkWidget* view, Report report);
  ~FileDropTarget();
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

 private:
  bool on_motion(GdkDragContext* drag, guint time);
  bool on_leave(GdkDragContext* drag);
  bool on_drop(GdkDragContext* drag, guint time);
  bool on_data(GdkDragContext* drag, GtkSelectionData* data);
  void left();
  void finish_drop();
  void forget_drag();

  GtkWidget* view_;
  Report report_;
  // The drag over the window, its local paths once its data has arrived, and where it stands.
  GdkDragContext* drag_ = nullptr;
  std::optional<std::vector<std::string>> paths_;
  bool hovered_ = false;
  std::optional<guint> drop_time_;
  guint leave_source_ = 0;
};

}  // namespace tarvuno::host::gtk
