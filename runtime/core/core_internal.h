// Internal to the core: shared between its start-up and state modules.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Allocates a fresh variable block of `size` bytes and makes it current;
// critical error 504 when the memory cannot be had.
void allocate_variable_block(uint32_t size);

// The command-line text: the arguments after the program name, each one's
// bytes in order, joined by single spaces, without quoting.
std::string command_line_text(int argc, char** argv);

// The runtime's line input: echoes typed characters at the text cursor,
// Backspace erases, Enter ends the line. False when the program is ending.
bool read_line(char* buffer, uint32_t capacity);
// Makes it the line input of the values' prompts (start-up).
void install_line_input();

// Makes the main module's next statement end call statement_event. Store
// the condition that asks for it first, then call this (statement_event
// clears event_pending before it tests the conditions, so none is missed).
// `order`: release at least; seq_cst where the writer's condition is tested
// by statement_event right after its clear (the pause).
void mark_event_pending(std::memory_order order);
