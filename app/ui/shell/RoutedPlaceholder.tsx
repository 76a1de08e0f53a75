import { ScreenPlaceholder } from "./ScreenPlaceholder";
import { SCREEN_TITLES, type ScreenName } from "./routeTable";
import { ScreenTopBar } from "./ScreenTopBar";

/** A screen that is not built yet, inside the frame every signed-in screen has. */
export function RoutedPlaceholder({ screen }: { screen: ScreenName }) {
  const atHome = screen === "home";
  return (
    <>
      <ScreenTopBar
        backTo={atHome ? undefined : "/"}
        breadcrumbs={atHome ? [] : [{ label: "Home", to: "/" }, { label: SCREEN_TITLES[screen] }]}
      />
      <ScreenPlaceholder screen={screen} />
    </>
  );
}
