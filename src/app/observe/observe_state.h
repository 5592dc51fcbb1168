#pragma once
// The observation log's state record: nothing is observed yet, so it holds nothing.

namespace app {

struct ObserveState {};

}  // namespace app
