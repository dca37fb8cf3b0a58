// Boost.URL's compiled part for the Windows build (Debian ships it as a library for Linux only).
#include <boost/url/src.hpp>
