// Placeholder replaced by the command-line runner.
#pragma once
