// Registers the front end: level select, menus, loading and settings.
#pragma once

namespace lifesim {
void register_frontend_classes();
}
