// The crash-reporting project address that test programs give the client: the stand-in
// library records it and sends nothing anywhere.
#pragma once

inline constexpr char crashStandInDsn[] = "https://public@127.0.0.1:9/1";
