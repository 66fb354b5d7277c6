# GTK 3 itself, for the few calls that the toolkit does not wrap (realizing a GL canvas early).
yoreva_pkg(gtk3 gtk+-3.0)
