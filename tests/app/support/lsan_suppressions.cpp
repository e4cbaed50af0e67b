// Allocations that system libraries Qt loads keep for the life of the
// process (the font configuration's caches, the message bus connection, the
// Wayland protocol objects Qt's Wayland plugin leaves at exit):
// the leak checker leaves them out of its report. The program itself, run by
// the session tests, takes the same list from tests/app/lsan.supp.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libwayland-client.so\n";
}
