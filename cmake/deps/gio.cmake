# GLib's GDBus: the audio layer asks RealtimeKit for real-time priority over the system bus.
yoreva_pkg(gio gio-2.0)
