// Keeps the app library non-empty until the window's sources arrive.
namespace ketrun { void app_placeholder() {} }
