// One lint for all JavaScript: the page scripts (browser, bundled or injected
// as-is) and the node tools and tests around them.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build/**', 'node_modules/**', 'tests/unit/fixtures/**'] },
  js.configs.recommended,
  {
    files: ['deskshell/scripts/**/*.js', 'desktop/**/*.js', 'packages/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.browser } },
  },
  {
    // Injected scripts are classic scripts, not modules.
    files: ['deskshell/scripts/**/*.js', 'desktop/host/automation/**/*.js'],
    languageOptions: { sourceType: 'script' },
  },
  {
    // Placeholders the build or the native side replaces before the script runs.
    files: ['deskshell/scripts/metadata.js'],
    languageOptions: {
      globals: { __DESKSHELL_WINDOW_LABEL__: 'readonly', __DESKSHELL_WEBVIEW_LABEL__: 'readonly' },
    },
  },
  {
    files: ['desktop/src/voice-overlay/**/*.js'],
    languageOptions: { globals: { ZORVA_PRODUCT_DOMAIN: 'readonly' } },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node } },
  },
  {
    // End-to-end tests hand functions to the real page to run there.
    files: ['tests/e2e/**/*.mjs', 'bench/audio/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
];
