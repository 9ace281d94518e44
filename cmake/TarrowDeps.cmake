# System libraries, all found through pkg-config as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl glesv2)
pkg_check_modules(GTK2 REQUIRED IMPORTED_TARGET gtk+-2.0 gdk-2.0 gdk-pixbuf-2.0 glib-2.0 gobject-2.0 gio-2.0)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pango pangoft2)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET ogg vorbis vorbisfile)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1 dbus-glib-1)
pkg_check_modules(FREETYPE IMPORTED_TARGET freetype2)
# Test pictures with compressed chunks (tests/support).
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

find_package(GTest REQUIRED)
find_package(benchmark QUIET)
