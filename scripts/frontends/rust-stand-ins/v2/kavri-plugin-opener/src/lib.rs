pub struct Opener;

impl kavri::Plugin for Opener {}

pub fn init() -> Opener {
    Opener
}
