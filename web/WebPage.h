// The page bundled into vilo_web's resources.
#pragma once

// Whether the resources hold the page (/web/index.html); a server built without node has none.
bool HasWebPage();
