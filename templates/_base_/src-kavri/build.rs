fn main() {
    kavri_build::build()
}
