#pragma once

// The desktop's alert sound, for a key or click that is refused.
namespace SystemBeep {

void play();

} // namespace SystemBeep
