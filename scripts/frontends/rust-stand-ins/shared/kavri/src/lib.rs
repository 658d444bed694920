pub use kavri_macros::{command, mobile_entry_point};

pub struct Context;
pub struct InvokeHandler;
pub trait Plugin {}

#[derive(Debug)]
pub struct Error;

// Not a unit struct, like the real one, so that clippy sees the same call.
#[derive(Default)]
pub struct Builder {
    _private: (),
}

impl Builder {
    pub fn plugin<P: Plugin>(self, _plugin: P) -> Self {
        self
    }

    pub fn invoke_handler(self, _handler: InvokeHandler) -> Self {
        self
    }

    pub fn run(self, _context: Context) -> Result<(), Error> {
        Ok(())
    }
}

#[macro_export]
macro_rules! generate_handler {
    ($($command:path),* $(,)?) => {{
        $(let _ = $command;)*
        $crate::InvokeHandler
    }};
}

#[macro_export]
macro_rules! generate_context {
    () => {{
        const _: &str = include_str!(concat!(env!("CARGO_MANIFEST_DIR"), "/kavri.conf.json"));
        $crate::Context
    }};
}
