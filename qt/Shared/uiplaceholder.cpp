// The widget library starts empty; the shared widgets land in this folder.
namespace Tarnwick {
int velmora_ui_anchor() { return 0; }
}  // namespace Tarnwick
