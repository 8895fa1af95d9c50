//! Greetings.

/// Returns the greeting for `name`, or for the world when `name` is empty.
// [impl->HELLO-001] [impl->HELLO-002]
pub fn greet(name: &str) -> String {
    let who = if name.is_empty() { "world" } else { name };
    format!("Hello, {who}!")
}

#[cfg(test)]
mod tests {
    use super::greet;

    // [unit->HELLO-001]
    #[test]
    fn greets_a_person_by_name() {
        assert_eq!(greet("Ada"), "Hello, Ada!");
    }

    // [unit->HELLO-002]
    #[test]
    fn greets_the_world_without_a_name() {
        assert_eq!(greet(""), "Hello, world!");
    }
}
