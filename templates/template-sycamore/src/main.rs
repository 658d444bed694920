mod app;

use app::App;

fn main() {
    // Panics in WebAssembly otherwise end up as a bare "unreachable" trap.
    console_error_panic_hook::set_once();
    sycamore::render(App);
}
