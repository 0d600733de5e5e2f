#pragma once

// The desktop's font configuration (fontconfig).
namespace FontConfiguration {

// Reads the configuration files and the font caches, which Qt's first font lookup would otherwise
// read on the thread that builds the first window. Any thread; a later reading finds them read.
void load();

} // namespace FontConfiguration
