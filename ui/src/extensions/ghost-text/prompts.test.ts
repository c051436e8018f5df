import { describe, expect, it } from 'vitest';
import { buildPrompt } from './prompts';
import { normaliseEndpoint } from './requests';
import { postProcess } from './suggest';
import { currentWord, isSentenceFinished } from './writingContext';

const OPENING =
  'You are a writing assistant inside a WYSIWYG Markdown editor. The document is saved as a .md file, so you may use ' +
  'Markdown formatting when appropriate. Markdown guidelines: use **bold** and *italic* for emphasis, `code` for inline ' +
  'code and fenced ```blocks``` for code snippets, # / ## / ### for headings, - or * for unordered lists, 1. for ordered ' +
  'lists, > for blockquotes, [text](url) for links, ![alt](url) for images, $..$ for inline equations and $$..$$ for ' +
  'block equations (LaTeX math), and --- for horizontal rules. Match the style, tone, and formatting patterns already ' +
  'present in the document. ';
const CLOSING =
  " Only output the suggestion text, nothing else. No quotes, no explanation. If you can't suggest anything useful, respond with an empty string.";
const NEXT = 'The user just finished a sentence. Suggest the next sentence to continue the writing. Output exactly one sentence.';
const MIDDLE =
  'The user is in the middle of a sentence. Complete the current sentence only. Do NOT start a new sentence — just output the rest of the current one.';
const hint = (word: string) =>
  ` The word being typed is "${word}" — do NOT repeat it; only output the remaining characters of that word and the rest of the sentence.`;

describe('sentence state and current word', () => {
  it.each([
    ['The sky is blue.', true, 'blue.'],
    ['Really!', true, 'Really!'],
    ['Is it?  ', true, ''],
    ['Items:', true, 'Items:'],
    ['one; ', true, ''],
    ['A line\n', true, ''],
    ['First paragraph.\n', true, ''],
    ['A line ending in words\n  ', true, ''],
    ['Half a sent', false, 'sent'],
    ['Half a sentence ', false, ''],
    ['Value of $x', false, '$x'],
    ['e.g', false, 'e.g'],
    ['Mr. Smith went', false, 'went'],
    ['', false, ''],
  ])('%j: finished %s, word %j', (before, finished, word) => {
    expect(isSentenceFinished(before)).toBe(finished);
    expect(currentWord(before)).toBe(word);
  });
});

describe('prompts', () => {
  it.each([
    {
      name: 'finished sentence, nothing after',
      before: 'The sky is blue.',
      after: '',
      system: OPENING + NEXT + CLOSING,
      user: 'Text before cursor:\n"""The sky is blue."""\n\nSuggest next sentence:',
      maxTokens: 80,
      temperature: 0.7,
    },
    {
      name: 'mid-word with text after',
      before: 'The quick brown fo',
      after: ' over the dog.',
      system: OPENING + MIDDLE + hint('fo') + CLOSING,
      user: 'Text before cursor:\n"""The quick brown fo"""\n\nText after cursor:\n""" over the dog."""\n\nComplete this sentence:',
      maxTokens: 50,
      temperature: 0.4,
    },
    {
      name: 'one-letter word: no hint; blank text after is left out',
      before: 'It is a',
      after: ' \n\n ',
      system: OPENING + MIDDLE + CLOSING,
      user: 'Text before cursor:\n"""It is a"""\n\nComplete this sentence:',
      maxTokens: 50,
      temperature: 0.4,
    },
    {
      name: 'after a blank: no word hint',
      before: 'The weather today is ',
      after: '',
      system: OPENING + MIDDLE + CLOSING,
      user: 'Text before cursor:\n"""The weather today is """\n\nComplete this sentence:',
      maxTokens: 50,
      temperature: 0.4,
    },
    {
      name: 'start of a new block',
      before: 'A heading without stop\n',
      after: 'Next block.',
      system: OPENING + NEXT + CLOSING,
      user: 'Text before cursor:\n"""A heading without stop\n"""\n\nText after cursor:\n"""Next block."""\n\nSuggest next sentence:',
      maxTokens: 80,
      temperature: 0.7,
    },
  ])('$name', ({ name: _name, before, after, ...expected }) => {
    expect(buildPrompt({ before, after })).toEqual(expected);
  });

  it('carries only the last 500 characters before and the first 200 after the cursor', () => {
    const before = 'a'.repeat(100) + 'b'.repeat(500);
    const after = ' ' + 'c'.repeat(199) + 'd'.repeat(50);
    const { user } = buildPrompt({ before, after });
    expect(user).toBe(`Text before cursor:\n"""${'b'.repeat(500)}"""\n\nText after cursor:\n""" ${'c'.repeat(199)}"""\n\nComplete this sentence:`);
  });
});

describe('compatible endpoint normalisation', () => {
  it.each([
    ['https://api.example.com/v1', 'https://api.example.com/v1'],
    ['https://api.example.com/v1/', 'https://api.example.com/v1'],
    ['https://api.example.com/v1/chat/completions', 'https://api.example.com/v1'],
    ['https://api.example.com/v1/chat/completions/', 'https://api.example.com/v1'],
    ['https://api.example.com/v1/chat/completions///', 'https://api.example.com/v1'],
    ['https://api.example.com/v1/responses', 'https://api.example.com/v1'],
    ['http://localhost:11434/v1/', 'http://localhost:11434/v1'],
    ['  https://openrouter.ai/api/v1/chat/completions \n', 'https://openrouter.ai/api/v1'],
    ['https://proxy.example.com/openai/chat/completions?x=1', 'https://proxy.example.com/openai/chat/completions?x=1'],
    ['/', ''],
    ['', ''],
  ])('%j → %j', (input, base) => {
    expect(normaliseEndpoint(input)).toBe(base);
  });
});

describe('post-processing of the answer', () => {
  it.each([
    ['', 'wor', null],
    ['world is round.', 'wor', 'ld is round.'],
    ['WORld is round.', 'wor', 'ld is round.'],
    ['Quickly done', 'quick', 'ly done'],
    ['quick brown fox', 'quick', ' brown fox'],
    ['wor', 'wor', null],
    ['wor   ', 'wor', null],
    ['and then', 'a', 'and then'],
    ['something else', 'wor', 'something else'],
    ['It rained all day.', '', 'It rained all day.'],
    ['**bold** move', 'bo', '**bold** move'],
  ])('%j after word %j → %j', (result, word, expected) => {
    expect(postProcess(result, word)).toBe(expected);
  });
});
