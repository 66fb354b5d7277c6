# GTK 3 itself, for what the toolkit does not wrap: the drag picture passes the pointer through to
# the drop target below it. (The stage may define the same target for its canvases.)
if(NOT TARGET yoreva::gtk3)
  yoreva_pkg(gtk3 gtk+-3.0)
endif()
