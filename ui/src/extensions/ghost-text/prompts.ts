// The prompts sent to every provider: one system prompt that says what to write and how, and a
// user prompt that carries the text around the cursor.
import { currentWord, isSentenceFinished, type WritingContext } from './writingContext';

export interface Prompt {
  system: string;
  user: string;
  maxTokens: number;
  temperature: number;
}

const BACKTICK = '`';
const FENCE = '```';

const OPENING =
  'You are a writing assistant inside a WYSIWYG Markdown editor. The document is saved as a .md file, ' +
  'so you may use Markdown formatting when appropriate. Markdown guidelines: use **bold** and *italic* for emphasis, ' +
  `${BACKTICK}code${BACKTICK} for inline code and fenced ${FENCE}blocks${FENCE} for code snippets, ` +
  '# / ## / ### for headings, - or * for unordered lists, 1. for ordered lists, > for blockquotes, ' +
  '[text](url) for links, ![alt](url) for images, $..$ for inline equations and $$..$$ for block equations ' +
  '(LaTeX math), and --- for horizontal rules. Match the style, tone, and formatting patterns already present ' +
  'in the document. ';

const NEXT_SENTENCE =
  'The user just finished a sentence. Suggest the next sentence to continue the writing. Output exactly one sentence.';

const COMPLETE_SENTENCE =
  'The user is in the middle of a sentence. Complete the current sentence only. ' +
  'Do NOT start a new sentence — just output the rest of the current one.';

const CLOSING =
  " Only output the suggestion text, nothing else. No quotes, no explanation. If you can't suggest anything useful, respond with an empty string.";

const QUOTES = '"""';
const BEFORE_CHARS = 500;
const AFTER_CHARS = 200;

function wordHint(word: string): string {
  if (word.length < 2) return '';
  return (
    ` The word being typed is "${word}" — do NOT repeat it; ` +
    'only output the remaining characters of that word and the rest of the sentence.'
  );
}

export function buildPrompt({ before, after }: WritingContext): Prompt {
  const finished = isSentenceFinished(before);
  const mode = finished ? NEXT_SENTENCE : COMPLETE_SENTENCE + wordHint(currentWord(before));
  let user = `Text before cursor:\n${QUOTES}${before.slice(-BEFORE_CHARS)}${QUOTES}\n\n`;
  if (after.trim() !== '') user += `Text after cursor:\n${QUOTES}${after.slice(0, AFTER_CHARS)}${QUOTES}\n\n`;
  user += finished ? 'Suggest next sentence:' : 'Complete this sentence:';
  return {
    system: OPENING + mode + CLOSING,
    user,
    maxTokens: finished ? 80 : 50,
    temperature: finished ? 0.7 : 0.4,
  };
}
